#pragma once
#include <cstdint>
#include <string>

// Files kept aside per name: "<path>.bad", then "<path>.bad.2" and on.
constexpr int32_t kOsMaxFilesKeptAside = 9;

// Moves a damaged or unknown file aside as "<path>.bad", or the first free
// "<path>.bad.N" (an older one is never replaced), naming the kept copy in
// aside. False when it could not be moved or every name is taken: the caller
// must then leave the file as it is. The engine's KeepFileAside logs around it.
bool OsKeepFileAside(const std::string& path, std::string& aside);
