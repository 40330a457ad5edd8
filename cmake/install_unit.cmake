# Installs data/vextral.service with ExecStart at the installed program and
# the service type this build supports. Run by cmake --install, which sets
# CMAKE_INSTALL_PREFIX; the rest comes from the build (CMakeLists.txt).
if(IS_ABSOLUTE "${VEXTRAL_BINDIR}")
  set(bindir "${VEXTRAL_BINDIR}")
else()
  set(bindir "${CMAKE_INSTALL_PREFIX}/${VEXTRAL_BINDIR}")
endif()

file(READ "${VEXTRAL_UNIT_SOURCE}" unit)
foreach(line "ExecStart=/usr/local/bin/vextral " "Type=notify\n")
  string(FIND "${unit}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${VEXTRAL_UNIT_SOURCE} has no line starting '${line}' to adapt")
  endif()
endforeach()
string(REPLACE "ExecStart=/usr/local/bin/vextral " "ExecStart=${bindir}/vextral " unit "${unit}")
string(REPLACE "Type=notify\n" "Type=${VEXTRAL_SERVICE_TYPE}\n" unit "${unit}")
file(WRITE "${VEXTRAL_UNIT_STAGED}" "${unit}")
# systemd looks in PREFIX/lib/systemd/system for /usr and /usr/local alike.
file(INSTALL "${VEXTRAL_UNIT_STAGED}" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
