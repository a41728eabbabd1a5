#!/usr/bin/env bash
# The include half of the layer rule (the link half is layer_check):
#   - floor files include only floor headers;
#   - the package reader includes only floor headers and its own;
#   - the context includes only floor headers, the package reader's and its own;
#   - the services every subsystem calls (profile zones, posted asynchronous events) include only
#     floor headers, the package reader's, the context's and their own: they call nothing above;
#   - outside Files/Runner (and the executable's main), of the runner's headers only the package
#     reader's are included;
#   - a door includes only floor headers and its own;
#   - a library's headers (and the operating system's: the POSIX door's) are included only inside
#     its door, and reached from nowhere else through a chain of quoted includes either;
#   - the GL door has one client: src/Files/Graphics (and the runner's start-up wiring), whose
#     headers pass none of the door on; OpenGL's own headers stay in the door's private headers.
# A new door joins by adding its folder to DOORS (and its library's headers to LIBRARY_DOORS); a door
# beneath the floor's own files (JSON, zlib, POSIX) is in FLOOR too.
#   check_layers.sh [source root]      prints every offending line; exit 1 when there is one
set -uo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}/src"

# The floor, as include paths below src/.
FLOOR=(Platform/ Files/Platform/ Files/Support/ Files/IO/Posix/ Files/IO/LoadSave. Files/IO/FileSystem.
  Files/Variable/RValue JsonC/ Zlib/ ShaderTranslate/Dxbc.)
# The package reader and the header values on it, as files below src/: the floor and each other.
PACKAGE=(Files/Runner/Package. Files/Runner/ResourceChunk. Files/Runner/GameHeader.)
# The context on the package reader: state only, as folders below src/.
CONTEXT=(Files/Context/)
# The services on the context, below every subsystem, as folders below src/.
SERVICES=(Files/Services/)
# Doors to libraries and to the operating system, as folders below src/; and the skeleton runtime,
# which is held to the same rule (floor headers and its own).
DOORS=(SDL OpenGL OpenAL Steam Curl Vorbis Files/Sound/Mci/Mpg123 Files/IO/Posix Image Zip FreeType FontConfig JsonC Zlib ShaderTranslate
  Files/Animation/Runtime)
# "header prefix:door folder": who may include a library's headers.
LIBRARY_DOORS=("SDL:SDL" "GL/:OpenGL" "AL/:OpenAL" "curl/:Curl" "tremor/:Vorbis" "ogg/:Vorbis" "mpg123:Files/Sound/Mci/Mpg123"
  "png.h:Image" "jpeglib.h:Image" "jerror.h:Image" "gif_lib.h:Image" "zip.h:Zip"
  "ft2build.h:FreeType" "fontconfig/:FontConfig" "EGL/:OpenGL" "box2d/:Files/Physics" "json:JsonC" "zlib.h:Zlib" "zconf.h:Zlib"
  "vkd3d:ShaderTranslate" "spirv_cross:ShaderTranslate" "spirv.h:ShaderTranslate")
# The operating system's own headers, which only the POSIX door includes (checked with the chains
# of includes below).
SYSTEM_HEADERS=(unistd.h fcntl.h dlfcn.h link.h pthread.h poll.h signal.h dirent.h spawn.h pwd.h fnmatch.h
  ifaddrs.h netdb.h sys/ arpa/ netinet/ net/)
# The GL door's clients, as paths below src/, and the door's private headers (the only headers that
# include OpenGL's own, <GL/...> and <EGL/...>).
GL_CLIENTS=(Files/Graphics/ Files/Runner/Startup.cpp Files/Runner/MainWindow.cpp)
GL_PRIVATE=(OpenGL/GLApi.h OpenGL/BuiltinShadersM.h)

failed=0
allowed() {  # allowed <include path> <own prefix or empty> [more own prefixes...]
  local path="$1" p
  shift
  for p in "$@"; do [ -n "$p" ] && [[ "$path" == "$p"* ]] && return 0; done
  for p in "${FLOOR[@]}"; do [[ "$path" == "$p"* ]] && return 0; done
  return 1
}
check_includes() {  # check_includes <own prefixes, space-separated, or empty> <files...>
  local -a own
  read -r -a own <<< "$1"; shift
  local file line path
  for file in "$@"; do
    while IFS= read -r line; do
      path="${line#*\"}"; path="${path%%\"*}"
      if ! allowed "$path" "${own[@]}"; then
        echo "${file#"$src"/}: $line"
        failed=1
      fi
    done < <(grep -h '^#include "' "$file")
  done
}

floor_files=()
for p in "${FLOOR[@]}"; do
  while IFS= read -r f; do floor_files+=("$f"); done < <(find "$src" -path "$src/$p*" \( -name '*.h' -o -name '*.cpp' \))
done
check_includes "" "${floor_files[@]}"

package_files=()
for p in "${PACKAGE[@]}"; do
  while IFS= read -r f; do package_files+=("$f"); done < <(find "$src" -path "$src/$p*" \( -name '*.h' -o -name '*.cpp' \))
done
check_includes "${PACKAGE[*]}" "${package_files[@]}"

context_files=()
for p in "${CONTEXT[@]}"; do
  while IFS= read -r f; do context_files+=("$f"); done < <(find "$src" -path "$src/$p*" \( -name '*.h' -o -name '*.cpp' \))
done
check_includes "${CONTEXT[*]} ${PACKAGE[*]}" "${context_files[@]}"

service_files=()
for p in "${SERVICES[@]}"; do
  while IFS= read -r f; do service_files+=("$f"); done < <(find "$src" -path "$src/$p*" \( -name '*.h' -o -name '*.cpp' \))
done
check_includes "${SERVICES[*]} ${CONTEXT[*]} ${PACKAGE[*]}" "${service_files[@]}"

while IFS= read -r hit; do
  path="${hit#*\"}"; path="${path%%\"*}"
  for p in "${PACKAGE[@]}"; do [[ "$path" == "$p"* ]] && continue 2; done
  echo "$hit (only the runner includes its own headers)"
  failed=1
done < <(grep -rn '^#include "Files/Runner/' "$src" --include='*.h' --include='*.cpp' \
  | grep -v "^$src/Files/Runner/" | grep -v "^$src/Corvane.cpp:" | sed "s|^$src/||")

for door in "${DOORS[@]}"; do
  mapfile -t files < <(find "$src/$door" -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \))
  check_includes "$door/" "${files[@]}"
done

for entry in "${LIBRARY_DOORS[@]}"; do
  header="${entry%%:*}" door="${entry#*:}"
  while IFS= read -r hit; do
    echo "$hit (only $door includes <$header...>)"
    failed=1
  done < <(grep -rn "^#include <$header" "$src" --include='*.h' --include='*.cpp' | grep -v "^$src/$door/" | sed "s|^$src/||")
done

# Nor through a chain of quoted includes: a file outside a library's door reaches none of the
# library's headers through other headers (a door header that includes its library would hand it
# on to every client). Each file is reported once per library header, with the way it goes. The
# system headers' direct includes are found here too.
reaches=$({
  for entry in "${LIBRARY_DOORS[@]}"; do printf 'L\t%s\t%s\n' "${entry%%:*}" "${entry#*:}"; done
  for header in "${SYSTEM_HEADERS[@]}"; do printf 'S\t%s\tFiles/IO/Posix\n' "$header"; done
  grep -rn '^#include [<"]' "$src" --include='*.h' --include='*.cpp' --include='*.inc' \
    | sed -E "s|^$src/||; s|^([^:]*):([0-9]+):#include ([<\"])([^>\"]*).*|I\t\1\t\2\t\4\t\3|"
} | awk -F'\t' '
  # Entries "header TAB door TAB prefix TAB way" of the library headers f reaches; the way is the
  # chain of quoted includes after f ("" when f includes the header itself).
  function reach(f,    list, seen, parts, n, k, i, q, sub_, e, way) {
    if (f in done) return known[f]
    if (f in busy) { cut = 1; return "" }
    busy[f] = 1
    saved = cut; cut = 0
    list = ""
    n = split(direct[f], parts, SUBSEP)
    for (k = 2; k <= n; ++k) {
      split(parts[k], e, "\t")
      if (!(e[1] in seen)) { seen[e[1]] = 1; list = list SUBSEP parts[k] "\t" }
    }
    for (i = 1; i <= count[f]; ++i) {
      q = inc[f, i]
      n = split(reach(q), parts, SUBSEP)
      for (k = 2; k <= n; ++k) {
        split(parts[k], e, "\t")
        if (e[1] in seen) continue
        seen[e[1]] = 1
        way = e[4] == "" ? q : q " -> " e[4]
        list = list SUBSEP e[1] "\t" e[2] "\t" e[3] "\t" way
      }
    }
    if (!cut) { done[f] = 1; known[f] = list }
    cut = cut || saved
    delete busy[f]
    return list
  }
  $1 == "L" || $1 == "S" { prefix[++libs] = $2; door[libs] = $3; fromSystem[libs] = $1 == "S"; next }
  {
    files[$2] = 1
    if ($5 == "<") {
      for (i = 1; i <= libs; ++i)
        if (index($4, prefix[i]) == 1) {
          direct[$2] = direct[$2] SUBSEP $4 "\t" door[i] "\t" prefix[i]
          # A system header included directly (those of the libraries were reported above).
          if (fromSystem[i] && index($2, door[i] "/") != 1)
            printf "%s:%s:#include <%s> (only %s includes <%s...>)\n", $2, $3, $4, door[i], prefix[i]
          break
        }
    } else {
      n = ++count[$2]; inc[$2, n] = $4; line[$2, n] = $3
    }
  }
  END {
    for (f in files)
      for (i = 1; i <= count[f]; ++i) {
        n = split(reach(inc[f, i]), parts, SUBSEP)
        for (k = 2; k <= n; ++k) {
          split(parts[k], e, "\t")
          if (index(f, e[2] "/") == 1 || (f SUBSEP e[1]) in told) continue
          told[f, e[1]] = 1
          way = e[4] == "" ? "" : " through " e[4]
          printf "%s:%s:#include \"%s\" reaches <%s>%s (only %s includes <%s...>)\n", f, line[f, i], inc[f, i], e[1], way, e[2], e[3]
        }
      }
  }' | sort)
if [ -n "$reaches" ]; then
  echo "$reaches"
  failed=1
fi

# The GL door's clients; nobody outside the door includes its private headers, Graphics headers
# include none of it, and the door's public headers none of its private ones.
is_private() { local p; for p in "${GL_PRIVATE[@]}"; do [ "$1" = "$p" ] && return 0; done; return 1; }
while IFS= read -r hit; do
  file="${hit%%:*}" file="${file#"$src"/}"
  path="${hit#*\"}" path="${path%%\"*}"
  client=0
  for c in "${GL_CLIENTS[@]}"; do [[ "$file" == "$c"* ]] && client=1; done
  if [[ "$file" == OpenGL/* ]]; then
    [[ "$file" == *.h ]] && ! is_private "$file" && is_private "$path" && client=0 || client=1
  elif is_private "$path" || { [[ "$file" == Files/Graphics/* ]] && [[ "$file" == *.h ]]; }; then
    client=0
  fi
  if [ "$client" -eq 0 ]; then
    echo "$file: #include \"$path\" (the GL door's clients: ${GL_CLIENTS[*]}; private: ${GL_PRIVATE[*]})"
    failed=1
  fi
done < <(grep -rn '^#include "OpenGL/' "$src" --include='*.h' --include='*.cpp' | sed 's/:[0-9]*:/:/')
while IFS= read -r hit; do
  file="${hit%%:*}" file="${file#"$src"/}"
  [[ "$file" == OpenGL/*.cpp ]] || is_private "$file" && continue
  echo "$file: includes OpenGL's own headers outside the door's private headers"
  failed=1
done < <(grep -rln '^#include <\(GL\|EGL\)/' "$src" --include='*.h' --include='*.cpp')

[ "$failed" -eq 0 ] && echo "layers: every include goes down"
exit "$failed"
