// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qkgpio/claim_filter.hpp"

namespace {

using qkgpio::ClaimFilter;
using qkgpio::ClaimInfo;
using qkgpio::Pin;

// Runs one listing of three claims through filterClaims() with a table of filters and compares the
// handles that are left, so that both the choice and the order of the result are checked.
TEST(ClaimFilter, TakesTheClaimsOfAnOwnerInAnyCaseOfAPinOrOfBoth)
{
	// Radio and radio differ in case only, and claims 0x2 and 0x1 share a pin but not an owner.
	const std::vector<ClaimInfo> listing = {
		{0x3, {2, 7}, "Radio", 0, "p", 1, 1, 0, false},
		{0x2, {3, 13}, "radio", 0, "p", 1, 1, 0, false},
		{0x1, {3, 13}, "audio", 0, "p", 1, 1, 0, true},
	};
	struct Case {
		ClaimFilter filter;
		std::vector<std::uint32_t> handles;
	};
	// A condition that is not set takes everything; "radi" shows that a part of an owner's name is
	// not enough.
	const Case cases[] = {
		{{}, {0x3, 0x2, 0x1}},
		{{"radio", std::nullopt}, {0x3, 0x2}},
		{{"RADIO", std::nullopt}, {0x3, 0x2}},
		{{"radi", std::nullopt}, {}},
		{{std::nullopt, Pin{3, 13}}, {0x2, 0x1}},
		{{"audio", Pin{3, 13}}, {0x1}},
		{{"audio", Pin{2, 7}}, {}},
	};
	for (const auto &c : cases) {
		std::vector<std::uint32_t> handles;
		for (const auto &claim : qkgpio::filterClaims(listing, c.filter))
			handles.push_back(claim.handle);
		EXPECT_EQ(handles, c.handles)
			<< c.filter.owner.value_or("(any owner)") << " "
			<< (c.filter.pin ? c.filter.pin->lineName() : "(any pin)");
	}
}

} // namespace
