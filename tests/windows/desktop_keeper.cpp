// Keeps Wine's desktop for the tests of the Windows build, for at most five
// minutes:
//
//   desktop_keeper
//
// Wine closes a desktop once no program uses it. A program that then needs
// one, as Wine's console host does for every game played on a terminal,
// starts Explorer to make it again and waits for that Explorer to be ready,
// for up to ten seconds; on a fresh prefix and a busy machine, it took all
// ten, again and again. Run beside the tests, this program uses the desktop
// all along. Its bound ends it if the test run is cut short, when nothing
// stops it: the tests then go on without it, only slower. It exits with 0,
// or with 1 if there is no desktop to keep.

#include <windows.h>

int wmain() {
    // The desktop is made now, if it is not yet, while no test is running.
    if (::GetDesktopWindow() == nullptr) {
        return 1;
    }
    constexpr DWORD bound_ms = 5U * 60U * 1000U;
    ::Sleep(bound_ms);
    return 0;
}
