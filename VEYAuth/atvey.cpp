// Login library: loaded by the main program by absolute path.
extern "C" int VR() { return 0; }
