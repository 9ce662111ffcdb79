/*
 * Checks CompareNatural, a three-way comparison of wide strings, first against a table of pairs
 * with the expected sign and then by sorting a fixed set of names many times. Each pair is
 * compared in both directions, so an expected -1 also demands +1 for the swapped pair. The sorting
 * test requires the result to be the same whatever the input order, and the sorted positions to
 * agree with every pairwise comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "util/NaturalCompare.h"

TEST(NaturalCompare, OrdersLikePeopleCount) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {
        {L"IM2", L"IM10", -1},
        {L"IM10", L"IM2", 1},
        {L"im2", L"IM2", 1}, // equal but for case: still a fixed order
        {L"Im3", L"iM2", 1}, // case ignored before anything else
        {L"a01", L"a1", 1},  // equal values: fewer leading zeros first
        {L"a01b", L"a1c", -1},
        {L"a", L"a0", -1},
        {L"x99999999999999999999", L"x100000000000000000000", -1}, // longer than any integer
        {L"dir/file", L"dir-x/file", -1},                          // a separator before anything
        {L"dir\\file", L"dir-x\\file", -1},
        {L"dir/z", L"dir0/a", -1},
        {L"same", L"same", 0},
        {L"", L"a", -1},
    };
    for (const auto& c : cases) {
        const int result = CompareNatural(c.a, c.b);
        // (result > 0) - (result < 0) turns any magnitude into -1, 0 or 1, so CompareNatural may
        // return any negative or positive value; for example -7 gives 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
        const int reverse = CompareNatural(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(NaturalCompare, SortingIsAStrictOrder) {
    std::vector<std::wstring> names = {L"a1",  L"a01", L"A1",  L"a001", L"a2",  L"a10", L"b",      L"B",
                                       L"a/1", L"a/2", L"a-1", L"a_1",  L"1",   L"01",  L"10",     L"",
                                       L"z9",  L"z09", L"z9a", L"Z10",  L"a1b", L"a1B", L"\u00e9", L"\u00c9"};
    // A fixed seed gives the same twenty shuffles on every run, so a failure reproduces.
    std::mt19937 random(3);
    std::vector<std::wstring> first;
    for (int round = 0; round < 20; ++round) {
        std::shuffle(names.begin(), names.end(), random);
        std::sort(names.begin(), names.end(),
                  [](const std::wstring& x, const std::wstring& y) { return CompareNatural(x, y) < 0; });
        // The first round's result becomes the reference that every later shuffle must match.
        if (round == 0)
            first = names;
        EXPECT_EQ(names, first); // the same order whatever the order before
    }
    // No name appears twice, so i < j exactly when names[i] sorts first. Distinct names such as
    // L"a1" and L"A1", or L"1" and L"01", must never compare equal, and no name may compare less
    // than itself.
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = 0; j < names.size(); ++j)
            EXPECT_EQ(CompareNatural(names[i], names[j]) < 0, i < j) << i << " " << j;
    auto position = [&](const std::wstring& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(position(L"a2"), position(L"a10"));
    // a/2 sorting before a-1 shows that the separator decides before the digits that follow it.
    EXPECT_LT(position(L"a/2"), position(L"a-1"));
}
