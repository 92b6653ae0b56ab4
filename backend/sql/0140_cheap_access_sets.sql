-- The access sets (which artists and tours the caller reaches) in PL/pgSQL with the same
-- queries as before. A set-returning SQL function with its own search_path is never inlined,
-- so PostgreSQL planned its whole union again on every call, and the wrappers planned the
-- inner function again too: a large share of a list read's time went to planning row rules.
-- PL/pgSQL keeps each query's plan for the life of the connection (the gateway's pooled
-- connections), so a call costs the look-ups only. The answers are unchanged. The definitions
-- live in lib/access_sets.sql, which 1020_flat_access_sets.sql applies again with the indexes
-- its queries use.

\ir lib/access_sets.sql
