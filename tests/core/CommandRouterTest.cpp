/*
 * Checks command routing. CCommandRouter offers a command id to a chain of ICommandTarget objects
 * in order until one handles it, either to run it or to query its enabled state and text.
 * CLoggingTarget records in one shared log which target answered and how. CCommandTable maps
 * single ids and inclusive id ranges to handlers and optional update rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/CommandRouter.h"
#include "document/CommandTable.h"

namespace {

// A target that handles a fixed set of ids and logs every offer it accepts.
class CLoggingTarget : public ICommandTarget {
public:
    // The log is held by reference, so the vector must outlive the target.
    CLoggingTarget(std::string name, std::vector<unsigned> ids, std::vector<std::string>& log,
                   bool enabled = true)
        : name(std::move(name)), ids(std::move(ids)), log(log), enabled(enabled) {}

    // A null update means run the command, and a non-null one asks for its state. Returning false
    // for ids the target does not own lets the router offer the id to the next target in the
    // chain.
    bool OnCmdMsg(unsigned id, CCmdUI* update) override {
        bool mine = false;
        for (unsigned own : ids)
            mine = mine || own == id;
        if (!mine)
            return false;
        if (update) {
            update->Enable(enabled);
            log.push_back(name + ":update");
        } else {
            log.push_back(name + ":execute");
        }
        return true;
    }

private:
    std::string name;
    std::vector<unsigned> ids;
    // All targets of a test append to the same caller-owned vector, so the log shows the order of
    // calls across the chain.
    std::vector<std::string>& log;
    bool enabled;
};

} // namespace

// The chain holds a null entry, which the router passes over, since id 3 still reaches document.
// Id 2 is owned by both view and document; the single log entry shows the chain stops at the first
// target that handles it.
TEST(CommandRouter, OffersToTheChainInOrderUntilOneHandles) {
    std::vector<std::string> log;
    CLoggingTarget view("view", {1, 2}, log);
    CLoggingTarget document("document", {2, 3}, log);
    CLoggingTarget application("application", {3, 4}, log);
    CCommandRouter router({&view, nullptr, &document, &application});

    struct Case {
        unsigned id;
        bool handled;
        std::string by;
    };
    for (const Case& c : std::vector<Case>{{1, true, "view"},
                                           {2, true, "view"},
                                           {3, true, "document"},
                                           {4, true, "application"},
                                           {5, false, ""}}) {
        log.clear();
        EXPECT_EQ(router.Execute(c.id), c.handled) << c.id;
        if (c.handled)
            EXPECT_EQ(log, std::vector<std::string>{c.by + ":execute"}) << c.id;
        else
            EXPECT_TRUE(log.empty()) << c.id;
    }
}

TEST(CommandRouter, UnhandledCommandsAreDisabled) {
    std::vector<std::string> log;
    CLoggingTarget view("view", {1}, log);
    CCommandRouter router({&view});

    // An id the chain handles is both reported as handled and left enabled.
    CCmdUI known(1);
    EXPECT_TRUE(router.Update(known));
    EXPECT_TRUE(known.IsEnabled());

    // An id nobody handles is disabled, and an empty router disables every id.
    CCmdUI unknown(99);
    EXPECT_FALSE(router.Update(unknown));
    EXPECT_FALSE(unknown.IsEnabled());
    EXPECT_FALSE(CCommandRouter().QueryState(1).IsEnabled());
}

TEST(CommandRouter, ExecuteIfEnabledRefusesDisabledCommands) {
    std::vector<std::string> log;
    CLoggingTarget greyed("greyed", {1}, log, false);
    CLoggingTarget active("active", {2}, log, true);
    CCommandRouter router({&greyed, &active});

    // ExecuteIfEnabled first queries the state; greyed answers with disabled, so it logs only its
    // update and is never run. Id 3 has no owner and logs nothing.
    EXPECT_FALSE(router.ExecuteIfEnabled(1));
    EXPECT_TRUE(router.ExecuteIfEnabled(2));
    EXPECT_FALSE(router.ExecuteIfEnabled(3));
    EXPECT_EQ(log, (std::vector<std::string>{"greyed:update", "active:update", "active:execute"}));
    // A plain execute ignores the update rule.
    EXPECT_TRUE(router.Execute(1));
}

TEST(CommandTable, EntriesAndRangesWithAndWithoutUpdateRules) {
    CCommandTable table;
    std::vector<unsigned> executed;
    bool allowed = false;
    // Handlers and update rules are closures, so the rule for 11 reads allowed each time it is
    // queried, and changing allowed changes the state without adding it again.
    table.Add(10, [&](unsigned id) { executed.push_back(id); });
    table.Add(
        11, [&](unsigned id) { executed.push_back(id); }, [&](CCmdUI& update) { update.Enable(allowed); });
    table.AddRange(20, 22, [&](unsigned id) { executed.push_back(id); });
    table.AddUpdate(30, [](CCmdUI& update) { update.SetText(L"pane"); });

    CCommandRouter router({&table});
    EXPECT_TRUE(router.QueryState(10).IsEnabled()); // a handler without a rule is enabled
    EXPECT_FALSE(router.QueryState(11).IsEnabled());
    allowed = true;
    EXPECT_TRUE(router.QueryState(11).IsEnabled());
    // AddRange covers 20 to 22 inclusive, so 21 is enabled and 23 is not.
    EXPECT_TRUE(router.QueryState(21).IsEnabled());
    EXPECT_FALSE(router.QueryState(23).IsEnabled());
    // Id 30 has only an update rule; it still sets the pane's text, and running it counts as
    // handled without calling anything.
    CCmdUI pane = router.QueryState(30);
    EXPECT_TRUE(pane.IsTextSet());
    EXPECT_EQ(pane.GetText(), L"pane");

    EXPECT_TRUE(router.Execute(22));
    EXPECT_TRUE(router.Execute(20));
    EXPECT_TRUE(router.Execute(30)); // handled, does nothing
    EXPECT_FALSE(router.Execute(19));
    EXPECT_EQ(executed, (std::vector<unsigned>{22, 20}));

    // Adding an id that is already present replaces its handler.
    table.Add(10, [&](unsigned) { executed.push_back(100); }); // replaces
    router.Execute(10);
    EXPECT_EQ(executed.back(), 100u);
}

TEST(CommandTable, RangeEndingAtTheLargestIdTerminates) {
    CCommandTable table;
    const unsigned last = ~0u;
    // The range ends at the largest unsigned value, where an id counter stepping past the end
    // would wrap to 0. The checks need both ends to be contained and 0 to stay outside.
    table.AddRange(last - 1, last, [](unsigned) {});
    EXPECT_TRUE(table.Contains(last));
    EXPECT_TRUE(table.Contains(last - 1));
    EXPECT_FALSE(table.Contains(0));
}
