// Connects the multiplayer session to the application's hook (main loop, runs, command line).
#pragma once

void ConnectNetplayToApp();
