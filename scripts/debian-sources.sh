# SPDX-License-Identifier: GPL-3.0-or-later
# Fetching Debian's own source packages into a scratch directory, for the builds that compile a
# library for another target (sourced by scripts/web-deps). The source lists live in a scratch apt
# configuration under DIR/apt, made from the machine's deb entries, so the machine's apt set-up is
# not changed.
#
#   debian_sources_init DIR LOG   the scratch configuration in DIR/apt; sources go to DIR/src
#   debian_source_fetch PACKAGE   the newest version whose files the mirror still holds
#   debian_source_dir GLOB        the unpacked directory of a fetched package

debian_sources_init() {
  _ds_dir=$1
  _ds_log=$2
  mkdir -p "$_ds_dir/apt/sources.list.d" "$_ds_dir/apt/lists/partial" \
    "$_ds_dir/apt/cache/archives/partial" "$_ds_dir/src"
  # The machine's deb entries (one-line and deb822 form), turned into deb-src entries.
  {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f"
    done
  } >"$_ds_dir/apt/sources.list.d/debian-src.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|\n|$)/ {
           gsub(/(^|\n)#[^\n]*/, "")
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
  done >"$_ds_dir/apt/sources.list.d/debian-src.sources"
  _ds_options=(
    -o "Dir::Etc::SourceList=$_ds_dir/apt/sources.list.d/debian-src.list"
    -o "Dir::Etc::SourceParts=$_ds_dir/apt/sources.list.d"
    -o "Dir::State::Lists=$_ds_dir/apt/lists"
    -o "Dir::Cache=$_ds_dir/apt/cache"
    -o "APT::Sandbox::User=root"
  )
  apt-get "${_ds_options[@]}" -qq update >>"$_ds_log" 2>&1
}

# A security list may name a version that the mirror no longer serves: the versions are tried
# newest first until one downloads.
debian_source_fetch() {
  local package=$1 version
  for version in $(apt-cache "${_ds_options[@]}" showsrc "$package" 2>>"$_ds_log" |
    sed -n 's/^Version: //p' | sort -u -r -V); do
    if (cd "$_ds_dir/src" && apt-get "${_ds_options[@]}" -q source "$package=$version") \
      >>"$_ds_log" 2>&1; then
      echo "$version"
      return 0
    fi
  done
  return 1
}

debian_source_dir() {
  find "$_ds_dir/src" -mindepth 1 -maxdepth 1 -type d -name "$1" | head -n 1
}
