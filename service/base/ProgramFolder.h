#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>

// The folder of the running binary, as the kernel knows it (/proc/self/exe); empty if unknown.
std::filesystem::path ProgramFolder();

// The first of these paths, taken from the program's folder, that names a regular file.
std::optional<std::filesystem::path> FindBesideProgram(std::initializer_list<std::filesystem::path> relatives);
