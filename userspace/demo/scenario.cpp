// SPDX-License-Identifier: MIT
#include "scenario.hpp"

#include <ostream>
#include <system_error>

#include "qkgpio/error.hpp"

namespace qkgpio::demo {

Scenario::Scenario(std::ostream &out, observe::KernelLog &log)
	: out_(out), log_(log)
{
}

bool Scenario::step(const std::string &title, Expect expect,
		    const std::function<std::string()> &action)
{
	out_ << "\n[" << ++number_ << "] " << title << '\n';
	bool refused = false;
	std::string result;
	try {
		result = action();
	} catch (const Error &error) {
		// Explained from the claims listing, errno included, as the
		// tool says it.
		refused = true;
		result = std::string("refused: ") + error.what();
	} catch (const std::system_error &error) {
		refused = true;
		result = std::string("refused: ") + error.what() + " (errno " +
			 std::to_string(error.code().value()) + ")";
	}
	const bool asExpected = refused == (expect == Expect::refusal);
	allAsExpected_ = allAsExpected_ && asExpected;

	// A result of several lines, such as a table, starts on a line of
	// its own, indented.
	if (result.find('\n') != std::string::npos) {
		std::string indented;
		std::size_t start = 0;
		while (start < result.size()) {
			const auto end = result.find('\n', start);
			indented += "\n      " + result.substr(start, end - start);
			start = end == std::string::npos ? result.size() : end + 1;
		}
		result = indented;
	}
	out_ << "    result:" << (result.starts_with('\n') ? "" : " ") << result;
	if (!asExpected)
		out_ << "   <-- not what this step expects";
	out_ << "\n    kernel log:";
	const auto lines = log_.collect();
	if (lines.empty())
		out_ << " (nothing)";
	out_ << '\n';
	for (const auto &line : lines)
		out_ << "      | " << line << '\n';
	return asExpected;
}

} // namespace qkgpio::demo
