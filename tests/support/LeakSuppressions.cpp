// The panel library keeps one stand-in panel for the standard screen of
// every terminal screen it has seen and frees it only in leak-checking
// builds of the library. Tests that start a terminal (screen, search) do so per test, so
// the leak checker would report each of those stand-ins.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:new_panel\n";
}
