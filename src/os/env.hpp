// The process environment: Unicode and raw reads, writes, a snapshot of all variables, and the
// process's own command-line arguments.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/native.hpp"

namespace framewell_desktop::os {

// The variable as UTF-8 text when it exists and is valid Unicode; an empty value is present.
std::optional<std::string> env_var(std::string_view name);
// The variable's raw native text whenever it exists, valid Unicode or not.
std::optional<NativeString> env_var_raw(std::string_view name);
// Sets the variable; the error is the finished text.
std::expected<void, std::string> set_env_var(std::string_view name, NativeStringView value);
std::expected<void, std::string> unset_env_var(std::string_view name);
// Every variable of the process as (name, value), in the system's order.
std::vector<std::pair<NativeString, NativeString>> env_snapshot();

// This process's command-line arguments, the program first, as the system holds them.
std::vector<NativeString> process_arguments();

}  // namespace framewell_desktop::os
