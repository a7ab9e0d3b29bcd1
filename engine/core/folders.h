#pragma once
#include <string>

// The engine's two folders, set once by engine start-up:
//   user folder = documents folder/maker/product[/online user id]
//   data folder = local application-data folder/maker/product
// Neither ends with a separator.
void SetEngineFolders(const std::string& userFolder, const std::string& dataFolder);
const std::string& UserFolder();
const std::string& DataFolder();

// user folder + "/" + name (backslashes of the name become '/'). Each call
// answers its own string, so a path in use is never overwritten by another
// thread's call. An empty name gives the folder followed by a separator.
std::string UserFilePath(const std::string& name);
std::string DataFilePath(const std::string& name);

// Runtime files of this process (container parts, extraction files, the
// private Workshop copy) live in a folder of its own, so that game processes
// sharing the data folder never touch each other's:
//   data folder/GameRuntime/<process id>/
// "" while the data folder is unset; with create set the folder is made.
constexpr const char* kRuntimeFolderName = "GameRuntime";
std::string ProcessRuntimeFolder(bool create);
// A file of that folder, which is made first.
std::string ProcessRuntimeFilePath(const std::string& name);
