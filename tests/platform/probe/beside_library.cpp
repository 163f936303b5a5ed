// A library that lies beside the Windows test programs, as one named like a
// system library could lie beside kelvane.exe: library_search_windows_test
// checks that naming it without its folder no longer finds it.
extern "C" __declspec(dllexport) int BesideLibraryAnswer() { return 42; }
