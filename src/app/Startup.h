#pragma once
// The settings utility's start-up: one copy at a time, never beside the main design application.

// Runs the utility to its end; always 0.
int RunConfiguration();
