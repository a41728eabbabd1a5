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
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Ini.h"
#include "Files/Function/Function_Json.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr BuiltinRow kFileBuiltins[] = {
    CheckedRow<F_FileBinOpen, 2>("file_bin_open", "file name S, mode I -> id"),
    CheckedRow<F_FileBinRewrite, 1>("file_bin_rewrite", "file id I"),
    CheckedRow<F_FileBinClose, 1>("file_bin_close", "file id I"),
    CheckedRow<F_FileBinPosition, 1>("file_bin_position", "file id I -> real"),
    CheckedRow<F_FileBinSize, 1>("file_bin_size", "file id I -> real"),
    CheckedRow<F_FileBinSeek, 2>("file_bin_seek", "file id I, position I"),
    CheckedRow<F_FileBinReadByte, 1>("file_bin_read_byte", "file id I -> real"),
    CheckedRow<F_FileBinWriteByte, 2>("file_bin_write_byte", "file id I, value I"),
    CheckedRow<F_FileTextOpenFromString, 1>("file_text_open_from_string", "text S -> id"),
    CheckedRow<F_FileTextOpenRead, 1>("file_text_open_read", "file name S -> id"),
    CheckedRow<F_FileTextOpenWrite, 1>("file_text_open_write", "file name S -> id"),
    CheckedRow<F_FileTextOpenAppend, 1>("file_text_open_append", "file name S -> id"),
    CheckedRow<F_FileTextClose, 1>("file_text_close", "file id I"),
    CheckedRow<F_FileTextReadString, 1>("file_text_read_string", "file id I -> string"),
    CheckedRow<F_FileTextReadReal, 1>("file_text_read_real", "file id I -> real"),
    CheckedRow<F_FileTextReadln, 1>("file_text_readln", "file id I -> string"),
    CheckedRow<F_FileTextEof, 1>("file_text_eof", "file id I -> bool"),
    CheckedRow<F_FileTextEoln, 1>("file_text_eoln", "file id I -> bool"),
    CheckedRow<F_FileTextWriteString, 2>("file_text_write_string", "file id I, text S"),
    CheckedRow<F_FileTextWriteReal, 2>("file_text_write_real", "file id I, x F"),
    CheckedRow<F_FileTextWriteln, 1>("file_text_writeln", "file id I"),

    CheckedRow<F_FileOpenRead, 1>("file_open_read", "file name S"),
    CheckedRow<F_FileOpenWrite, 1>("file_open_write", "file name S"),
    CheckedRow<F_FileOpenAppend, 1>("file_open_append", "file name S"),
    {"file_close", "", F_FileClose, 0},
    {"file_read_string", "-> string", F_FileReadString, 0},
    {"file_read_real", "-> real", F_FileReadReal, 0},
    {"file_readln", "-> string", F_FileReadln, 0},
    {"file_eof", "-> bool", F_FileEof, 0},
    CheckedRow<F_FileWriteString, 1>("file_write_string", "text S"),
    CheckedRow<F_FileWriteReal, 1>("file_write_real", "x F"),
    {"file_writeln", "", F_FileWriteln, 0},
    CheckedRow<F_FileExists, 1>("file_exists", "file name S -> bool"),
    CheckedRow<F_FileDelete, 1>("file_delete", "file name S -> bool"),
    CheckedRow<F_FileRename, 2>("file_rename", "old name S, new name S -> bool"),
    CheckedRow<F_FileCopy, 2>("file_copy", "source name S, destination name S -> real"),
    CheckedRow<F_DirectoryExists, 1>("directory_exists", "directory name S -> bool"),
    CheckedRow<F_DirectoryCreate, 1>("directory_create", "directory name S -> bool"),
    CheckedRow<F_DirectoryDestroy, 1>("directory_destroy", "directory name S"),
    CheckedRow<F_FileFindFirst, 2>("file_find_first", "mask S, attribute bits I -> string"),
    {"file_find_next", "-> string", F_FileFindNext, 0},
    {"file_find_close", "", F_FileFindClose, 0},
    CheckedRow<F_FileAttributes, 2>("file_attributes", "file name S, unused V -> real"),
    CheckedRow<F_FilenameName, 1>("filename_name", "path S -> string"),
    CheckedRow<F_FilenamePath, 1>("filename_path", "path S -> string"),
    CheckedRow<F_FilenameDir, 1>("filename_dir", "path S -> string"),
    CheckedRow<F_FilenameDrive, 1>("filename_drive", "path S -> string"),
    CheckedRow<F_FilenameExt, 1>("filename_ext", "path S -> string"),
    CheckedRow<F_FilenameChangeExt, 2>("filename_change_ext", "path S, new extension S -> string"),
    CheckedRow<F_ZipUnzip, 2>("zip_unzip", "archive name S, destination folder S -> real"),
    CheckedRow<F_LoadCsv, 1>("load_csv", "file name S -> id"),

    CheckedRow<F_IniOpen, 1>("ini_open", "file name S"),
    CheckedRow<F_IniOpenFromString, 1>("ini_open_from_string", "INI text S"),
    {"ini_close", "-> string", F_IniClose, 0},
    CheckedRow<F_IniReadString, 3>("ini_read_string", "section S, key S, default V -> string"),
    CheckedRow<F_IniReadReal, 3>("ini_read_real", "section S, key S, default F -> real"),
    CheckedRow<F_IniWriteString, 3>("ini_write_string", "section S, key S, text S"),
    CheckedRow<F_IniWriteReal, 3>("ini_write_real", "section S, key S, value F"),
    CheckedRow<F_IniKeyExists, 2>("ini_key_exists", "section S, key S -> bool"),
    CheckedRow<F_IniSectionExists, 1>("ini_section_exists", "section S -> bool"),
    CheckedRow<F_IniKeyDelete, 2>("ini_key_delete", "section S, key S"),
    CheckedRow<F_IniSectionDelete, 1>("ini_section_delete", "section S"),

    CheckedRow<F_JsonEncode, 1>("json_encode", "map I -> string"),
    CheckedRow<F_JsonDecode, 1>("json_decode", "JSON text V -> id"),

    CheckedRow<F_HttpGet, 1>("http_get", "URL S -> id"),
    CheckedRow<F_HttpGetFile, 2>("http_get_file", "URL S, local file name S -> id"),
    CheckedRow<F_HttpPostString, 2>("http_post_string", "URL S, body text S -> id"),
    CheckedRow<F_HttpRequest, 4>("http_request", "URL S, method S, header map I, body V -> id"),
    CheckedRow<F_ExecuteProgram, 3>("execute_program", "program S, parameters S, wait B -> real"),
    CheckedRow<F_ExecuteShell, 2>("execute_shell", "file or program S, parameters S -> real"),
    {"parameter_count", "-> real", F_ParameterCount, 0},
    CheckedRow<F_ParameterString, 1>("parameter_string", "token index F -> string"),
    CheckedRow<F_EnvironmentGetVariable, 1>("environment_get_variable", "variable name S -> string"),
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
