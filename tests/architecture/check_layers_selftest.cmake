# SPDX-FileCopyrightText: 2026 The Selvane developers
# SPDX-License-Identifier: MIT

# cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -P check_layers_selftest.cmake
#
# The layer check run on a small tree of its own: it must refuse each kind of
# wrong include, name it by file and line, and let the allowed ones pass.

cmake_minimum_required(VERSION 3.21)

file(REMOVE_RECURSE "${WORK}")
function(put path text)
  file(WRITE "${WORK}/${path}" "${text}\n")
endfunction()

put(base/apperror.h "#pragma once")
put(base/daytext.h "#pragma once\n#include \"base/apperror.h\"\n// #include \"app/tfmmain.h\"")
put(base/daytext.cpp "#  include \"store/dataset.h\"")
put(identity/md5.cpp "#include \"store/dataset.h\"\n#include \"base/apperror.h\"")
put(store/dataset.h "#pragma once")
put(store/localstore.cpp "#include \"base/daytext.h\"\nint pair[2]; // a; [b]\n#include \"app/tfmmain.h\"")
put(widgets/dateedit.cpp "#include \"tests/support/testdb.h\"\n#include <QtCore/qglobal.h>")
put(journal/badday.cpp "#include \"ui_badday.h\"\n#include \"calendar/mxcalendar.h\"\n#include \"widgets/dateedit.h\"")
put(calendar/mxcalendar.h "#pragma once")
put(wire/wiretypes.h "#pragma once\n#include \"encoding/cp1251.h\"")
put(exchange/httpclient.cpp "#include \"wire/wiretypes.h\"\n#include \"store/dataset.h\"")
put(server/main.cpp "#include \"wire/wiretypes.h\"\n#include \"widgets/dateedit.h\"\n#include \"server/http/httpdaemon.h\"")
put(server/http/httpdaemon.cpp "#include \"server/http/httpdaemon.h\"\n#include \"server/accounts/accountstore.h\"")
put(server/accounts/sqlite/sqliteaccountstore.cpp
  "#include \"server/accounts/accountstore.h\"\n#include \"server/serveroptions.h\"")
put(app/settings/inifile.cpp "#include \"encoding/cp1251.h\"\n#include \"app/tfmmain.h\"")
put(app/tfmmain.cpp [[
#include "ui_tfmmain.h"
#include "journal/badday.h"
#include "calendar/mxcalendar.h"
#include "wire/wiretypes.h"
#include "app/settings/inifile.h"
#include "widgets/dateedit.h"
#include "store/dataset.h"
#include "identity/md5.h"
#include "base/apperror.h"
#include "app/tfmmain.h"
#include "ui_unknown.h"]])
put(forms/badday.ui "<ui>\n <header>widgets/dateedit.h</header>\n <header>app/tfmmain.h</header>\n</ui>")
put(forms/tfmmain.ui "<ui>\n <header>calendar/mxcalendar.h</header>\n <include location=\"local\">journal/badday.h</include>\n</ui>")
put(forms/orphan.ui "<ui/>")
put(tests/support/testdb.h "#pragma once")

execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${WORK} -P "${CHECK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)

set(expected
  "base/daytext.cpp:1: \"store/dataset.h\": base may not include store (base/ may use nothing)"
  "identity/md5.cpp:1: \"store/dataset.h\": identity may not include store"
  "store/localstore.cpp:3: \"app/tfmmain.h\": store may not include app"
  "widgets/dateedit.cpp:1: \"tests/support/testdb.h\": widgets may not include tests (tests/ is no layer)"
  "journal/badday.cpp:2: \"calendar/mxcalendar.h\": journal may not include calendar"
  "server/main.cpp:2: \"widgets/dateedit.h\": server may not include widgets"
  "server/http/httpdaemon.cpp:2: \"server/accounts/accountstore.h\": server/http may not include server/accounts"
  "server/accounts/sqlite/sqliteaccountstore.cpp:2: \"server/serveroptions.h\": server/accounts/sqlite may not include server"
  "app/settings/inifile.cpp:2: \"app/tfmmain.h\": app/settings may not include app"
  "forms/badday.ui:3: \"app/tfmmain.h\": journal may not include app"
  "forms/orphan.ui: no folder includes ui_orphan.h")

set(failures "")
if(result EQUAL 0)
  string(APPEND failures "\n  the check passed")
endif()
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    string(APPEND failures "\n  not reported: ${line}")
  endif()
endforeach()
string(REGEX MATCHALL "may not include|no folder includes" reported "${output}")
list(LENGTH reported count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  string(APPEND failures "\n  ${count} reports where ${wanted} were due")
endif()
if(failures)
  message(FATAL_ERROR "The layer check went wrong:${failures}\nIts output:\n${output}")
endif()
