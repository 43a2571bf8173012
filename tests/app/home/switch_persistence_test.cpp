#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include "app/home/host_status.hpp"
#include "app/home/this_computer_card.hpp"
#include "app/host/host_service.hpp"
#include "tests/app/home/home_test_support.hpp"
#include "tests/app/host/host_rig.hpp"

namespace ov::app {
namespace {

using SwitchPersistenceTest = HomeTest;

// The card over the real host service: the switch stores the setting, and
// the next host service (the next run of the program) reads it back.
TEST_F(SwitchPersistenceTest, TheSwitchIsStoredAndReadBackByTheNextHostService) {
    testing::HostRig rig(true);
    {
        HostStatusOf<HostService> status(&rig.host());
        ThisComputerCard card(*model, status, clock);
        ASSERT_TRUE(card.allowControlSwitch()->isChecked());
        QTest::mouseClick(card.allowControlSwitch(), Qt::LeftButton);
        EXPECT_FALSE(rig.host().allowControl());

        // Turned on again elsewhere: the card follows.
        rig.host().setAllowControl(true);
        settle();
        EXPECT_TRUE(card.allowControlSwitch()->isChecked());
        QTest::mouseClick(card.allowControlSwitch(), Qt::LeftButton);
    }

    rig.remake();
    HostStatusOf<HostService> status(&rig.host());
    ThisComputerCard card(*model, status, clock);
    EXPECT_FALSE(rig.host().allowControl());
    EXPECT_FALSE(card.allowControlSwitch()->isChecked());
}

}  // namespace
}  // namespace ov::app
