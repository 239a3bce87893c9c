// Test 43: the player colour table, ships tinted by their player's wash, and the name tags.
#pragma once

void TestPlayersToldApart();
