// The temporary folder of one self-test run: made under the system's temporary folder with a
// name no other run has, and removed with what is left in it as the run ends, so that suites run
// side by side in one temporary folder never meet in a file.
#pragma once

#include <string>

// The run's own folder, ending in '/': every test that makes a file makes it here. Outside a run
// (a test called alone), the system's temporary folder.
std::u16string SelfTestTempPath();

// Holds the run's folder for as long as it lives.
class SelfTestTempFolder {
public:
    // Makes the folder; a folder that cannot be made is said in the report (the tests then use
    // the system's temporary folder).
    SelfTestTempFolder();
    ~SelfTestTempFolder();
    SelfTestTempFolder(const SelfTestTempFolder&) = delete;
    SelfTestTempFolder& operator=(const SelfTestTempFolder&) = delete;
};

// Removes the run's folder now, from any thread (a run cut short); false when something stayed.
bool RemoveSelfTestTempFolder();
