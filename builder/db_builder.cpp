// The database writer (being written).
