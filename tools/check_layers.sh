#!/usr/bin/env bash
# The include half of the layer rule (the link half is layer_check):
#   - floor files include only floor headers;
#   - the package reader includes only floor headers and its own;
#   - the context includes only floor headers, the package reader's and its own;
#   - outside Files/Runner (and the executable's main), of the runner's headers only the package
#     reader's are included;
#   - a door includes only floor headers and its own;
#   - a library's headers are included only inside its door;
#   - the GL door has one client: src/Files/Graphics (and the runner's start-up wiring), whose
#     headers pass none of the door on; OpenGL's own headers stay in the door's private headers.
# A new door joins by adding its folder to DOORS (and its library's headers to LIBRARY_DOORS).
#   check_layers.sh [source root]      prints every offending line; exit 1 when there is one
set -uo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}/src"

# The floor, as include paths below src/.
FLOOR=(Platform/ Files/Platform/ Files/Support/ Files/IO/Posix/ Files/IO/LoadSave. Files/IO/FileSystem.
  Files/Variable/RValue)
# The package reader and the header values on it, as files below src/: the floor and each other.
PACKAGE=(Files/Runner/Package. Files/Runner/ResourceChunk. Files/Runner/GameHeader.)
# The context on the package reader: state only, as folders below src/.
CONTEXT=(Files/Context/)
# Doors to libraries and to the operating system, as folders below src/.
DOORS=(SDL OpenGL OpenAL Steam Curl Vorbis Files/Sound/Mci/Mpg123 Files/IO/Posix Image Zip FreeType FontConfig)
# "header prefix:door folder": who may include a library's headers.
LIBRARY_DOORS=("SDL:SDL" "GL/:OpenGL" "AL/:OpenAL" "curl/:Curl" "tremor/:Vorbis" "ogg/:Vorbis" "mpg123:Files/Sound/Mci/Mpg123"
  "png.h:Image" "jpeglib.h:Image" "jerror.h:Image" "gif_lib.h:Image" "zip.h:Zip"
  "ft2build.h:FreeType" "fontconfig/:FontConfig" "EGL/:OpenGL")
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
