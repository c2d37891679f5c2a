# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DIN=FILE -DOUT=FILE -DFROM=TEXT -DTO=TEXT -P replace_text.cmake: copies IN to OUT with
# every FROM replaced by TO.
file(READ "${IN}" text)
string(REPLACE "${FROM}" "${TO}" text "${text}")
file(WRITE "${OUT}" "${text}")
