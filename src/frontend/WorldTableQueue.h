// Finished runs queued for the world's tables: the outbox takes a solo run's ghost when runs are
// sent, and the scores client is asked to send the outbox when this player may.
#pragma once

struct Ghost;

// Every run's end (null: forget what the last run queued), then a finished run's ghost.
void OnRunEnded(const Ghost* finishedRun);
void QueueRunForWorldTable(const Ghost& run);
// Asks the scores client to send the queued runs when sending is on and this player has a
// registered name (not withdrawn) and a key. At start-up, when sending is turned on and when a
// name is registered, as well as after each run queued.
void ConfigureScoresClient();
