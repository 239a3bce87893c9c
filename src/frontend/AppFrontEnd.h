// Connects the front end to the application's loop and window at start-up.
#pragma once

void ConnectFrontEndToApp();

// Every subsystem that connects itself to the application, as the program connects them at start.
void ConnectTheGame();
