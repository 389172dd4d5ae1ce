// The batch run (being written).
