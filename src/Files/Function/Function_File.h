// The File family: binary and text file handles, the legacy single file, files, folders, the
// file search, file names, archives and CSV (Function_FileHandles, Function_FileSystem), HTTP,
// programs, the command line and the environment (Function_Http); the INI and JSON built-ins
// register with it. One table in Function_File.cpp lists the family in its registration order.
#pragma once
#include <string>

#include "Files/Code/Code_Function.h"

// Binary and text file handles.
BUILTIN(F_FileBinOpen);
BUILTIN(F_FileBinRewrite);
BUILTIN(F_FileBinClose);
BUILTIN(F_FileBinPosition);
BUILTIN(F_FileBinSize);
BUILTIN(F_FileBinSeek);
BUILTIN(F_FileBinReadByte);
BUILTIN(F_FileBinWriteByte);
BUILTIN(F_FileTextOpenFromString);
BUILTIN(F_FileTextOpenRead);
BUILTIN(F_FileTextOpenWrite);
BUILTIN(F_FileTextOpenAppend);
BUILTIN(F_FileTextClose);
BUILTIN(F_FileTextReadString);
BUILTIN(F_FileTextReadReal);
BUILTIN(F_FileTextReadln);
BUILTIN(F_FileTextEof);
BUILTIN(F_FileTextEoln);
BUILTIN(F_FileTextWriteString);
BUILTIN(F_FileTextWriteReal);
BUILTIN(F_FileTextWriteln);

// The legacy single file, files and folders, the search, file names, archives, CSV.
BUILTIN(F_FileOpenRead);
BUILTIN(F_FileOpenWrite);
BUILTIN(F_FileOpenAppend);
BUILTIN(F_FileClose);
BUILTIN(F_FileReadString);
BUILTIN(F_FileReadReal);
BUILTIN(F_FileReadln);
BUILTIN(F_FileEof);
BUILTIN(F_FileWriteString);
BUILTIN(F_FileWriteReal);
BUILTIN(F_FileWriteln);
BUILTIN(F_FileExists);
BUILTIN(F_FileDelete);
BUILTIN(F_FileRename);
BUILTIN(F_FileCopy);
BUILTIN(F_DirectoryExists);
BUILTIN(F_DirectoryCreate);
BUILTIN(F_DirectoryDestroy);
BUILTIN(F_FileFindFirst);
BUILTIN(F_FileFindNext);
BUILTIN(F_FileFindClose);
BUILTIN(F_FileAttributes);
BUILTIN(F_FilenameName);
BUILTIN(F_FilenamePath);
BUILTIN(F_FilenameDir);
BUILTIN(F_FilenameDrive);
BUILTIN(F_FilenameExt);
BUILTIN(F_FilenameChangeExt);
BUILTIN(F_ZipUnzip);
BUILTIN(F_LoadCsv);

// HTTP, programs, the command line and the environment.
BUILTIN(F_HttpGet);
BUILTIN(F_HttpGetFile);
BUILTIN(F_HttpPostString);
BUILTIN(F_HttpRequest);
BUILTIN(F_ExecuteProgram);
BUILTIN(F_ExecuteShell);
BUILTIN(F_ParameterCount);
BUILTIN(F_ParameterString);
BUILTIN(F_EnvironmentGetVariable);

// Closes every handle table of the family: binary and text handles open for writing are written,
// the legacy file is closed; registration calls it before the tables are used.
void FileHandles_Reset();
void FileSystem_ResetLegacyFile();
// Shutdown: closes and writes every open binary, text and legacy file and the open INI document.
void FileFunctions_Shutdown();
