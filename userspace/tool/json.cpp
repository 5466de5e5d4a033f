// SPDX-License-Identifier: MIT
#include "json.hpp"

#include <cstdio>

namespace qkgpio::tool {
namespace {

// The length of the valid UTF-8 sequence at the start of bytes, or 0.
std::size_t utf8Length(std::string_view bytes)
{
	const auto at = [&](std::size_t i) {
		return static_cast<unsigned char>(bytes[i]);
	};
	// Reads without a size check, so bytes must not be empty; the loop in jsonString ensures that.
	const unsigned char lead = at(0);
	std::size_t length = 0;
	// Bounds for the second byte only, the one place where the lead byte narrows the range; later
	// bytes may be anything from 80 to BF.
	unsigned char low = 0x80;
	unsigned char high = 0xBF;
	// C0 and C1 are left out because they could only start overlong forms of ASCII.
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
		high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		// F0 90 starts at U+10000, the first code point that needs four bytes, and F4 8F ends at
		// U+10FFFF, the last one there is.
		low = lead == 0xF0 ? 0x90 : 0x80;
		high = lead == 0xF4 ? 0x8F : 0xBF;
	} else {
		return 0;
	}
	// The size test must stay first: it stops at(1) and the loop below from reading past a
	// sequence cut off at the end, such as a final E2 82.
	if (bytes.size() < length || at(1) < low || at(1) > high)
		return 0;
	for (std::size_t i = 2; i < length; ++i)
		if (at(i) < 0x80 || at(i) > 0xBF)
			return 0;
	return length;
}

std::string codePoint(unsigned char byte)
{
	char text[sizeof("\\u00ff")];
	std::snprintf(text, sizeof(text), "\\u%04x", byte);
	return text;
}

} // namespace

std::string jsonString(std::string_view bytes)
{
	std::string json = "\"";
	while (!bytes.empty()) {
		const auto byte = static_cast<unsigned char>(bytes.front());
		std::size_t used = 1;
		switch (byte) {
		case '"':
			json += "\\\"";
			break;
		case '\\':
			json += "\\\\";
			break;
		case '\n':
			json += "\\n";
			break;
		case '\t':
			json += "\\t";
			break;
		case '\r':
			json += "\\r";
			break;
		default:
			if (byte < 0x20 || byte == 0x7F) {
				json += codePoint(byte);
			} else if (byte < 0x80) {
				json.push_back(static_cast<char>(byte));
			} else if ((used = utf8Length(bytes)) != 0) {
				json.append(bytes.substr(0, used));
			} else {
				used = 1;
				json += codePoint(byte);
			}
		}
		bytes.remove_prefix(used);
	}
	return json + "\"";
}

// All the add methods end here. The key is escaped, but value is stored as it stands and must
// already be JSON text. A repeated key is not detected and would appear twice.
JsonObject &JsonObject::member(std::string_view key, std::string value)
{
	members_.push_back(jsonString(key) + ": " + value);
	return *this;
}

JsonObject &JsonObject::addString(std::string_view key, std::string_view bytes)
{
	return member(key, jsonString(bytes));
}

JsonObject &JsonObject::addNumber(std::string_view key, std::int64_t number)
{
	return member(key, std::to_string(number));
}

JsonObject &JsonObject::addBool(std::string_view key, bool value)
{
	return member(key, value ? "true" : "false");
}

JsonObject &JsonObject::addNull(std::string_view key)
{
	return member(key, "null");
}

JsonObject &JsonObject::addObject(std::string_view key,
				  const JsonObject &object)
{
	return member(key, object.text());
}

JsonObject &JsonObject::addArray(std::string_view key,
				 const std::vector<JsonObject> &array)
{
	std::string text = "[";
	for (std::size_t i = 0; i < array.size(); ++i)
		text += (i ? ", " : "") + array[i].text();
	return member(key, text + "]");
}

JsonObject &JsonObject::addMembers(const JsonObject &other)
{
	// Copies the finished member texts, so they join this object at the same level instead of
	// nesting as addObject does.
	members_.insert(members_.end(), other.members_.begin(),
			other.members_.end());
	return *this;
}

std::string JsonObject::text() const
{
	std::string text = "{";
	for (std::size_t i = 0; i < members_.size(); ++i)
		text += (i ? ", " : "") + members_[i];
	return text + "}";
}

} // namespace qkgpio::tool
