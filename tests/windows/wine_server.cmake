# Keeps one Wine server, and the Windows services it starts, running for
# the tests of the Windows build, in its own prefix:
#
#   cmake -D ACTION=start|stop -D LOG=FILE -D KEEPER=desktop_keeper.exe -P wine_server.cmake
#
# with WINEPREFIX set. Without it each program run under Wine starts them
# afresh, and they hold the program's standard output open until they stop
# a few seconds later: ctest, reading to its end, would wait that long for
# every test. Started here, with their output in LOG, they hold no test's
# output. The server stays for 30 seconds after the last program has gone,
# and the desktop's keeper (desktop_keeper.cpp) ends by itself within five
# minutes, so that a test run that is cut short leaves nothing behind for
# long.
if(ACTION STREQUAL "start")
    # Without its preloader, Debian's Wine reserves nothing before the
    # kernel lays out the process, and the kernel starts the heap at a
    # random place above Wine's loader, a few times in ten thousand over
    # the page where Windows keeps its shared user data. Wine then stops
    # before the program runs, with status 1, and says why only in an
    # error message that the tests' Wine keeps quiet.
    if(EXISTS /usr/lib/wine/wine64 AND NOT EXISTS /usr/lib/wine/wine64-preloader)
        message(FATAL_ERROR "Wine's preloader is missing (on Debian: apt-get install wine64-preloader). "
                            "Without it, now and then a program under Wine stops before it starts, with status 1 and nothing said.")
    endif()
    # A server that a listing of the cases started, or that a run cut short
    # left with its keeper, is ended first: only a server started afresh
    # can be made to stay.
    execute_process(COMMAND wineserver -k OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND wineserver -w)
    # The server works in the prefix, which a fresh build does not have yet.
    file(MAKE_DIRECTORY $ENV{WINEPREFIX})
    execute_process(COMMAND wineserver -p30 OUTPUT_FILE ${LOG} ERROR_FILE ${LOG} RESULT_VARIABLE server)
    # Its first start creates the prefix, which takes seconds and says so
    # on standard error: done here, before any test reads a game's.
    execute_process(COMMAND wineboot --init OUTPUT_FILE ${LOG}.boot ERROR_FILE ${LOG}.boot RESULT_VARIABLE boot)
    if(NOT server EQUAL 0 OR NOT boot EQUAL 0)
        file(READ ${LOG} server_log)
        file(READ ${LOG}.boot boot_log)
        message(FATAL_ERROR "Wine did not start (wineserver: ${server}, wineboot: ${boot}):\n${server_log}${boot_log}")
    endif()
    # The desktop kept from now until the server stops (desktop_keeper.cpp
    # says why), by a program in the background whose output goes to the
    # log, so that it holds no test's. It ends with the server, or by
    # itself a few minutes later if nothing stops the server.
    execute_process(COMMAND sh -c "wine \"$1\" </dev/null >>\"$2\" 2>&1 &" keeper ${KEEPER} ${LOG}.keeper
                    RESULT_VARIABLE keeper)
    if(NOT keeper EQUAL 0)
        message(FATAL_ERROR "The desktop's keeper did not start (${keeper})")
    endif()
elseif(ACTION STREQUAL "stop")
    execute_process(COMMAND wineserver -k)
else()
    message(FATAL_ERROR "ACTION must be start or stop")
endif()
