// qkgpio: drives the QkGpio control device from the command line.
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "arguments.hpp"
#include "qkgpio/qkgpio.hpp"

namespace {

using qkgpio::Device;
using qkgpio::tool::Arguments;
using qkgpio::tool::UsageError;

constexpr int exitOk = 0;
constexpr int exitRefused = 1;
constexpr int exitUsage = 2;
constexpr int exitNoDevice = 3;

constexpr std::string_view usage =
	R"(usage: qkgpio [--device PATH] COMMAND [ARGS]

Claims and drives GPIO lines through the QkGpio control device
(default /dev/qk_gpio). A claim outlives this program: cancel it by handle.

commands:
  request PIN OWNER [MASK]     claim PIN for OWNER (at most 15 characters)
                               with pin-mux control MASK; prints the handle
  cancel HANDLE                end the claim
  get-direction HANDLE         print input or output
  set-direction HANDLE in      make the line an input
  set-direction HANDLE out LEVEL
                               make the line an output driving LEVEL
  read HANDLE                  print the level: low or high
  write HANDLE LEVEL           drive an output line low or high
  amp HANDLE COUNT             send COUNT amplifier pulses (0 drives low)
  read-group HANDLE            group read (refused in gpiolib mode)
  write-group HANDLE VALUE     group write (refused in gpiolib mode)
  print                        list the registry to the kernel log
  clear                        drop every claim made through the device
  help                         show this text

PIN is GROUP:NUM, GPIO<group>_<num> or GPIO<group>_<bank><n> (3:13,
GPIO3_13 and GPIO3_B5 are one pin). HANDLE, MASK, COUNT and VALUE are
decimal or 0x-prefixed hexadecimal. LEVEL is low or high.

exit status: 0 done, 1 refused by the module, 2 bad usage,
             3 device not available
)";

using Command = std::function<void(const Device &, Arguments &)>;

struct Subcommand {
	std::string_view name;
	Command run;
};

void printHandle(std::uint32_t handle)
{
	std::printf("0x%X\n", handle);
}

const Subcommand subcommands[] = {
	{"request",
	 [](const Device &device, Arguments &args) {
		 const auto pin = args.pin();
		 const auto owner = args.word("OWNER");
		 const auto mask = args.empty() ? 0 : args.number("MASK");
		 args.finish();
		 printHandle(device.claim(pin, owner, mask).release());
	 }},
	{"cancel",
	 [](const Device &device, Arguments &args) {
		 const auto handle = args.number("HANDLE");
		 args.finish();
		 device.cancel(handle);
	 }},
	{"get-direction",
	 [](const Device &device, Arguments &args) {
		 const auto handle = args.number("HANDLE");
		 args.finish();
		 std::cout << toString(device.direction(handle)) << '\n';
	 }},
	{"set-direction",
	 [](const Device &device, Arguments &args) {
		 const auto handle = args.number("HANDLE");
		 const auto direction = args.direction();
		 auto level = qkgpio::Level::low;
		 if (direction == qkgpio::Direction::output)
			 level = args.level();
		 args.finish();
		 device.setDirection(handle, direction, level);
	 }},
	{"read",
	 [](const Device &device, Arguments &args) {
		 const auto handle = args.number("HANDLE");
		 args.finish();
		 std::cout << toString(device.read(handle)) << '\n';
	 }},
	{"write",
	 [](const Device &device, Arguments &args) {
		 const auto handle = args.number("HANDLE");
		 const auto level = args.level();
		 args.finish();
		 device.write(handle, level);
	 }},
	{"amp",
	 [](const Device &device, Arguments &args) {
		 const auto handle = args.number("HANDLE");
		 const auto count = args.number("COUNT");
		 args.finish();
		 device.sendAmplifierPulses(handle, count);
	 }},
	{"read-group",
	 [](const Device &device, Arguments &args) {
		 const auto handle = args.number("HANDLE");
		 args.finish();
		 std::printf("0x%X\n", device.readGroup(handle));
	 }},
	{"write-group",
	 [](const Device &device, Arguments &args) {
		 const auto handle = args.number("HANDLE");
		 const auto value = args.number("VALUE");
		 args.finish();
		 device.writeGroup(handle, value);
	 }},
	{"print",
	 [](const Device &device, Arguments &args) {
		 args.finish();
		 device.print();
	 }},
	{"clear",
	 [](const Device &device, Arguments &args) {
		 args.finish();
		 device.clear();
	 }},
};

const Subcommand *findSubcommand(std::string_view name)
{
	for (const auto &subcommand : subcommands)
		if (subcommand.name == name)
			return &subcommand;
	return nullptr;
}

int run(std::span<char *const> words)
{
	std::string devicePath(Device::defaultPath);
	if (!words.empty() && std::string_view(words[0]) == "--device") {
		if (words.size() < 2)
			throw UsageError("--device needs a PATH");
		devicePath = words[1];
		words = words.subspan(2);
	}
	if (words.empty())
		throw UsageError("missing COMMAND");
	const std::string_view name = words[0];
	if (name == "help" || name == "--help" || name == "-h") {
		std::cout << usage;
		return exitOk;
	}
	const Subcommand *subcommand = findSubcommand(name);
	if (!subcommand)
		throw UsageError("unknown command: " + std::string(name));

	Arguments args(words.subspan(1));
	std::optional<Device> device;
	try {
		device.emplace(devicePath);
	} catch (const std::system_error &error) {
		std::cerr << "qkgpio: " << error.what() << '\n';
		return exitNoDevice;
	}
	subcommand->run(*device, args);
	return exitOk;
}

} // namespace

int main(int argc, char **argv)
{
	try {
		return run(std::span<char *const>(argv + 1,
						  static_cast<std::size_t>(argc - 1)));
	} catch (const UsageError &error) {
		std::cerr << "qkgpio: " << error.what() << "\n\n" << usage;
		return exitUsage;
	} catch (const std::system_error &error) {
		std::cerr << "qkgpio: " << error.what() << '\n';
		return exitRefused;
	}
}
