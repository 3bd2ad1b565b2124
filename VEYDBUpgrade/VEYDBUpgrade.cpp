// Schema upgrade library: loaded by the main program by absolute path.
extern "C" int MakeConnect() { return 0; }
