// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board::init {

// What the runner asks of the init, from the kernel command line:
//   qk.load=A,B   modules to load from /lib/modules, in this order
//   qk.run=PATH   the program to run
//   qk.args=A,B   its arguments
//   qk.output=DEV the device for its stdout and stderr (default: console)
//   qk.kmemleak=1 report kmemleak's findings after the program
//   qk.interactive=1  the output device is also the program's stdin and
//                 controlling terminal
// Every item of a list, and the path, is percent-encoded (%XX for a byte),
// so that commas, blanks and quotes reach the program unchanged.
// A module's own parameters are given as modprobe takes them from the
// command line: MODULE.PARAM=VALUE.
class BootParameters {
public:
	explicit BootParameters(std::string_view commandLine);

	static BootParameters fromFile(const std::string &path);

	const std::vector<std::string> &modules() const { return modules_; }
	const std::optional<std::string> &program() const { return program_; }
	const std::vector<std::string> &arguments() const { return arguments_; }
	const std::optional<std::string> &output() const { return output_; }
	bool kmemleak() const { return kmemleak_; }
	bool interactive() const { return interactive_; }
	// The parameters that the command line gives the module `name`, as
	// finit_module takes them: "PARAM=VALUE ...", or "" for none. As with
	// modprobe, '-' and '_' in a module's name are the same.
	std::string moduleParameters(std::string_view name) const;

private:
	std::vector<std::string> modules_;
	std::optional<std::string> program_;
	std::vector<std::string> arguments_;
	std::optional<std::string> output_;
	bool kmemleak_ = false;
	bool interactive_ = false;
	std::vector<std::string> words_;
};

} // namespace board::init
