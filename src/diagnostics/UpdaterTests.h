// Self-test 34: the updater, what the server says and what the game will run.
#pragma once

void RunUpdaterTest();
