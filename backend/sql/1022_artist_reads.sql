-- Reading the artists table asked its rule of every artist of every team ("administrator, or in
-- the readable set, or in the invited set": the OR kept the planner from the primary key), so
-- the artist list grew with the number of teams. The rule now compares ids with one array of the
-- caller's artists (lib/artist_reads.sql); who reads what is unchanged.
\ir lib/artist_reads.sql
