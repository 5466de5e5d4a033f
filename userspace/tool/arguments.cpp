/*
 * Turns the words after a subcommand into typed values, one word per call. The typed readers take
 * their text through word(), which advances the shared position next_, and throw UsageError when
 * the text does not fit. A caller reads its operands in order and calls finish() last, so that a
 * leftover word is refused.
 */
#include "arguments.hpp"

#include <charconv>
#include <string>
#include <system_error>

namespace qkgpio::tool {

std::string_view Arguments::word(std::string_view what)
{
	if (empty())
		throw UsageError("missing " + std::string(what));
	return words_[next_++];
}

std::uint32_t Arguments::number(std::string_view what)
{
	std::string_view text = word(what);
	int base = 10;
	if (text.starts_with("0x") || text.starts_with("0X")) {
		text.remove_prefix(2);
		base = 16;
	}
	std::uint32_t value = 0;
	const auto *end = text.data() + text.size();
	auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
	// The end check refuses trailing characters, as in 12x, and from_chars reports a value above
	// 4294967295. The message quotes the word as typed, since text may have lost its prefix.
	if (text.empty() || ec != std::errc() || ptr != end)
		throw UsageError("not a 32-bit number for " +
				 std::string(what) + ": " +
				 std::string(words_[next_ - 1]));
	return value;
}

Pin Arguments::pin()
{
	const std::string_view text = word("PIN");
	try {
		return Pin::parse(text);
	} catch (const std::system_error &error) {
		throw UsageError(error.what());
	}
}

Direction Arguments::direction()
{
	const std::string_view text = word("DIRECTION");
	if (text == "in" || text == "input")
		return Direction::input;
	if (text == "out" || text == "output")
		return Direction::output;
	throw UsageError("direction is in or out, not " + std::string(text));
}

Level Arguments::level()
{
	const std::string_view text = word("LEVEL");
	if (text == "low" || text == "0")
		return Level::low;
	if (text == "high" || text == "1")
		return Level::high;
	throw UsageError("level is low or high, not " + std::string(text));
}

void Arguments::finish() const
{
	if (!empty())
		throw UsageError("unexpected argument: " +
				 std::string(words_[next_]));
}

} // namespace qkgpio::tool
