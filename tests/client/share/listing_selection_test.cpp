/*
 * Checks which entries are kept when a folder holds more names than an answer may carry, and how
 * many look-ups that choice costs. A fake folder offers its names one by one, with the type that
 * reading the folder reported, to a ListingSelection, and answers the selection's look-ups from a
 * table of what the names really are. Reported type and truth may differ, as with links or
 * vanished files, so an answer that trusts the report shows up as wrong. The names are compared in
 * order, and a counter bounds the cost.
 */
#include "client/share/listing_selection.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/client/share/share_fixture.hpp"

namespace ov::client::share {
namespace {

// What a name turns out to be when looked up.
enum class Truth { Folder, File, Gone };

struct Named {
    std::string name;
    // The claim made when the folder was read. The cases use Unknown for links, and a File or
    // Folder claim may disagree with `truth`.
    ReportedType reported;
    Truth truth;
};

// A folder as reading it reports it, counting the look-ups asked of it.
class FakeFolder {
public:
    explicit FakeFolder(std::vector<Named> entries) : entries_(std::move(entries)) {
        // Walks the member, since the parameter has just been moved from. Names have to be unique
        // within a folder: a repeated one would keep only its last truth.
        for (const auto& entry : entries_) truth_[entry.name] = entry.truth;
    }

    // The first `limit` entries, offered in the order the folder gives them.
    std::vector<proto::RemoteEntry> first(std::size_t limit) {
        ListingSelection selection(limit,
                                   [this](const std::string& name) -> std::optional<proto::RemoteEntry> {
                                       // Counted before the outcome is known, so a name that turns
                                       // out to be gone costs a look-up too.
                                       ++look_ups;
                                       // at() throws for a name that is not in the folder, so a
                                       // made-up name cannot pass as a missing file.
                                       const Truth truth = truth_.at(name);
                                       if (truth == Truth::Gone) return std::nullopt;
                                       return proto::RemoteEntry{name, truth == Truth::Folder, 0, 0};
                                   });
        for (const auto& entry : entries_) selection.offer(entry.name, entry.reported);
        // Taken only after the last offer, because a late name such as "zz-link" can still push
        // out an earlier one.
        return std::move(selection).take();
    }

    // Never reset, so a test that compares it needs a fresh folder for each selection.
    int look_ups = 0;

private:
    std::vector<Named> entries_;
    std::map<std::string, Truth> truth_;
};

using testing::names_of;

constexpr auto folder = ReportedType::Folder;
constexpr auto file = ReportedType::File;
constexpr auto unknown = ReportedType::Unknown;

TEST(ListingSelectionTest, TheAnswerIsTheFirstEntriesAsIfEveryNameWereLookedUp) {
    struct Case {
        std::string what;
        std::vector<Named> entries;  // in the order the folder gives them
        std::vector<std::string> first_three;
        // The room for three plus whatever has to be checked in vain. For "links to files named
        // last" both links need a look-up, as either could be a folder, and "a" and "b" fill the
        // other places: four. For the broken link, "a-broken" is spent first, then "b", "c" and
        // "d": four again.
        int max_look_ups;
    };
    const Case cases[] = {
        {"files only, by name",
         {{"d", file, Truth::File},
          {"b", file, Truth::File},
          {"e", file, Truth::File},
          {"a", file, Truth::File},
          {"c", file, Truth::File}},
         {"a", "b", "c"},
         3},
        {"folders first",
         {{"a.txt", file, Truth::File},
          {"b", folder, Truth::Folder},
          {"c.txt", file, Truth::File},
          {"Z", folder, Truth::Folder}},
         {"b", "Z", "a.txt"},
         3},
        {"more folders than the answer holds",
         {{"a", file, Truth::File},
          {"d3", folder, Truth::Folder},
          {"d1", folder, Truth::Folder},
          {"d4", folder, Truth::Folder},
          {"d2", folder, Truth::Folder}},
         {"d1", "d2", "d3"},
         3},
        {"lower-case order, then bytes",
         {{"élan", file, Truth::File},
          {"Beta", file, Truth::File},
          {"Éclair", file, Truth::File},
          {"beta", file, Truth::File},
          {"alfa", file, Truth::File}},
         {"alfa", "Beta", "beta"},
         3},
        {"a link to a folder named last is a folder",
         {{"a", file, Truth::File},
          {"b", file, Truth::File},
          {"zz-link", unknown, Truth::Folder},
          {"c", file, Truth::File}},
         {"zz-link", "a", "b"},
         3},
        {"a link to a file takes its place among the files",
         {{"d", file, Truth::File},
          {"b", file, Truth::File},
          {"a-link", unknown, Truth::File},
          {"c", file, Truth::File}},
         {"a-link", "b", "c"},
         3},
        {"links to files named last",
         {{"y-link", unknown, Truth::File},
          {"z-link", unknown, Truth::File},
          {"a", file, Truth::File},
          {"b", file, Truth::File}},
         {"a", "b", "y-link"},
         4},
        {"a broken link leaves its place to the next",
         {{"a-broken", unknown, Truth::Gone},
          {"d", file, Truth::File},
          {"b", file, Truth::File},
          {"e", file, Truth::File},
          {"c", file, Truth::File}},
         {"b", "c", "d"},
         4},
        {"a file gone before it is looked up",
         {{"b", file, Truth::Gone}, {"a", file, Truth::File}},
         {"a"},
         2},
        {"a file reported as a folder",
         {{"a", folder, Truth::File}, {"c", file, Truth::File}, {"b", file, Truth::File}},
         {"a", "b", "c"},
         3},
        {"fewer entries than the answer holds",
         {{"b", file, Truth::File}, {"a", folder, Truth::Folder}},
         {"a", "b"},
         2},
        {"an empty folder", {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFolder folder_read(c.entries);
        EXPECT_EQ(names_of(folder_read.first(3)), c.first_three);
        // An upper bound, so a selection that manages with fewer look-ups still passes.
        EXPECT_LE(folder_read.look_ups, c.max_look_ups);
    }
}

TEST(ListingSelectionTest, AHugeFolderCostsNoMoreLookUpsThanTheAnswerHolds) {
    constexpr int count = 100000;
    std::vector<Named> entries;
    // Read in an order unrelated to the names'.
    for (int i = 0; i < count; ++i) {
        char name[16];
        // 7919 shares no factor with 100000, so the remainders hit each number from 0 to 99999
        // once. The largest product, 99999 * 7919 = 791892081, still fits a 32-bit int.
        std::snprintf(name, sizeof name, "f%06d", (i * 7919) % count);
        entries.push_back({name, file, Truth::File});
    }
    entries.push_back({"carpeta", folder, Truth::Folder});
    FakeFolder folder_read(std::move(entries));

    const auto names = names_of(folder_read.first(5000));
    ASSERT_EQ(names.size(), 5000u);
    EXPECT_EQ(names.front(), "carpeta");
    EXPECT_EQ(names[1], "f000000");
    // The folder takes one of the 5000 places, which leaves 4999 files: f000000 to f004998.
    EXPECT_EQ(names.back(), "f004998");
    // Exact here: no name is gone and no type is unknown, so each place costs one look-up and the
    // names left out cost none.
    EXPECT_EQ(folder_read.look_ups, 5000);
}

}  // namespace
}  // namespace ov::client::share
