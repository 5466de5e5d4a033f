// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qkgpio::tool {

// bytes as a JSON string, quotes included: '"', '\' and the control bytes
// are escaped; UTF-8 passes as it is, and a byte that is not part of valid
// UTF-8 stands as the code point of its value (\u00XX).
std::string jsonString(std::string_view bytes);

// A JSON object built member by member, written on one line:
// {"key": value, ...}, in the order the members were added.
class JsonObject {
public:
	JsonObject &addString(std::string_view key, std::string_view bytes);
	JsonObject &addNumber(std::string_view key, std::int64_t number);
	JsonObject &addBool(std::string_view key, bool value);
	JsonObject &addNull(std::string_view key);
	JsonObject &addObject(std::string_view key, const JsonObject &object);
	JsonObject &addArray(std::string_view key,
			     const std::vector<JsonObject> &array);
	// Every member of other, after those added before.
	JsonObject &addMembers(const JsonObject &other);

	std::string text() const;

private:
	JsonObject &member(std::string_view key, std::string value);

	std::vector<std::string> members_;
};

} // namespace qkgpio::tool
