// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace board {

// Loads and unloads the modules that the runner put in /lib/modules.
class KernelModule {
public:
	// The module's file is /lib/modules/<file>; its name is `name`.
	KernelModule(std::string file, std::string name);
	// The module named as its file, without ".ko".
	explicit KernelModule(const std::string &file);

	// 0, or the errno of finit_module / delete_module. `parameters` are
	// the module's, as finit_module takes them: "PARAM=VALUE ...".
	int load(const std::string &parameters = "") const;
	int unload() const;
	bool loaded() const;
	// Loads or unloads unless already so; throws when that fails.
	void ensureLoaded() const;
	void ensureUnloaded() const;

private:
	std::string path_;
	std::string name_;
};

} // namespace board
