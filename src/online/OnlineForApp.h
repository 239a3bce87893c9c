// Connects the online services to the application: the update service of the console update
// mode, the clean-up after an update, the server address and the workers stopped at shut-down.
#pragma once

void ConnectOnlineToApp();
