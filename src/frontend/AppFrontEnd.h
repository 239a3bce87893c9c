// Connects the front end to the application's loop and window at start-up.
#pragma once

void ConnectFrontEndToApp();
