// The File family's registration: one table of its names in registration order (binary and text
// handles; the legacy file, files, folders, the search, file names, archives and CSV; INI; JSON;
// HTTP, programs, the command line and the environment), and its shutdown.
//
// Handlers live in Function_FileHandles, Function_FileSystem and Function_Http. Whole files are
// kept in memory behind numbered handles: opened files are read at once (save area first, then the
// game folder), and files open for writing reach the disk when closed, or at shutdown
// (File_CloseAll writes every open binary and text file and the open INI document); a write that
// fails then is logged ("Failed to write file %s"). Deletes, renames (never replacing a file),
// copies, folders, archives (Command_Unzip: entries that would lead outside their folder write
// nothing) and downloads (http_get_file) act only inside the save area, and recursive deletes never
// follow links and never take the save area itself. The one exception is the legacy single file
// (file_open_read, file_open_write, file_open_append): it opens the path it is given, relative to
// the directory the runner started in, as a text stream (CR LF on disk).
#include "Files/Function/Function_File.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Ini.h"
#include "Files/Function/Function_Json.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr BuiltinRow kFileBuiltins[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},

    {"file_open_read", F_FileOpenRead, 1},
    {"file_open_write", F_FileOpenWrite, 1},
    {"file_open_append", F_FileOpenAppend, 1},
    {"file_close", F_FileClose, 0},
    {"file_read_string", F_FileReadString, 0},
    {"file_read_real", F_FileReadReal, 0},
    {"file_readln", F_FileReadln, 0},
    {"file_eof", F_FileEof, 0},
    {"file_write_string", F_FileWriteString, 1},
    {"file_write_real", F_FileWriteReal, 1},
    {"file_writeln", F_FileWriteln, 0},
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"zip_unzip", F_ZipUnzip, 2},
    {"load_csv", F_LoadCsv, 1},

    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},

    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},

    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_post_string", F_HttpPostString, 2},
    {"http_request", F_HttpRequest, 4},
    {"execute_program", F_ExecuteProgram, 3},
    {"execute_shell", F_ExecuteShell, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
};
}  // namespace

void InitFileFunctions() {
    FileHandles_Reset();
    FileSystem_ResetLegacyFile();
    Code_AddFunctions(kFileBuiltins);
}

void FileFunctions_Shutdown() {
    FileHandles_Reset();
    FileSystem_ResetLegacyFile();
    // The open INI document is written like an open file: the game keeps what it changed.
    MemoryManager::Free(Ini_CloseGlobal());
}
