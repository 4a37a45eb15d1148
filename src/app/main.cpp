// The Kelvaro executable: the one application object and the entry point.
#include "app/kelvaro_app.h"

kelvaro::app::CKelvaroApp theApp;

int main(int argc, char** argv) { return kelvaro::app::AfxWinMain(argc, argv); }
