DROP VIEW IF EXISTS long_way;
DROP VIEW IF EXISTS isolated;
DROP VIEW IF EXISTS hops;
DROP VIEW IF EXISTS reach;
DROP VIEW IF EXISTS city;

CREATE TABLE IF NOT EXISTS road ("from" TEXT, "to" TEXT, km INTEGER);

INSERT INTO road ("from", "to", km)
SELECT * FROM (VALUES
  ('New York', 'Boston', 346),
  ('Boston', 'Portland, ME', 172),
  ('Portland, ME', 'Québec', 370),
  ('Québec', 'Boston', 630),
  ('Chicago', 'Detroit', 452)) AS facts
EXCEPT SELECT "from", "to", km FROM road;

CREATE VIEW city (name) AS
SELECT 'Anchorage'
UNION
SELECT DISTINCT +t1."from"
FROM road AS t1
UNION
SELECT DISTINCT +t1."to"
FROM road AS t1;

CREATE VIEW reach ("from", "to") AS
WITH RECURSIVE reach ("from", "to") AS (
SELECT DISTINCT +t1."from", +t1."to"
FROM road AS t1
UNION
SELECT +t1."from", +t2."to"
FROM reach AS t1, road AS t2
WHERE t2."from" = t1."to"
)
SELECT * FROM reach;

CREATE VIEW hops ("from", "to", n) AS
WITH RECURSIVE hops ("from", "to", n) AS (
SELECT DISTINCT +t1."from", +t1."to", 1
FROM road AS t1
UNION
SELECT +t1."from", +t2."to", (t1.n + 1)
FROM hops AS t1, road AS t2
WHERE t2."from" = t1."to"
  AND t1.n < 4
)
SELECT * FROM hops;

CREATE VIEW isolated (name) AS
SELECT DISTINCT +t1.name
FROM city AS t1
WHERE t1.name IN (SELECT n1."from" FROM road AS n1) IS NOT TRUE
  AND t1.name IN (SELECT n2."to" FROM road AS n2) IS NOT TRUE;

CREATE VIEW long_way ("from", "to") AS
SELECT DISTINCT +t1."from", +t1."to"
FROM road AS t1
WHERE t1.km >= 400
UNION
SELECT DISTINCT +t1."to", +t1."from"
FROM road AS t1
WHERE t1.km >= 400;

-- reach
.print reach
SELECT * FROM reach;
-- hops
.print hops
SELECT * FROM hops;
-- isolated
.print isolated
SELECT * FROM isolated;
-- long_way
.print long_way
SELECT * FROM long_way;
