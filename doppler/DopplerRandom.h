#pragma once
// The random source of the Doppler components (at least 15 random bits per call).

int DopplerRandom();
