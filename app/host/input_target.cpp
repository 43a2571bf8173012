/*
 * Forwards each InputTarget call to a kit::InputInjector that the target owns by value, adding no
 * lock of its own, so callers must keep to one call at a time.
 */
#include "app/host/input_target.hpp"

#include "kit/input/input_injector.hpp"

namespace ov::app {
namespace {

class XInputTarget final : public InputTarget {
public:
    explicit XInputTarget(std::uint32_t displayID) : injector_(displayID) {}

    void inject(const kit::RemoteInput& input) override { injector_.handle(input); }
    void releaseAll() override { injector_.releaseAll(); }
    void setDisplayID(std::uint32_t id) override { injector_.setDisplayID(id); }

private:
    kit::InputInjector injector_;
};

}  // namespace

std::shared_ptr<InputTarget> makeXInputTarget(std::uint32_t displayID) {
    return std::make_shared<XInputTarget>(displayID);
}

}  // namespace ov::app
