CREATE TABLE IF NOT EXISTS road ("from" TEXT, "to" TEXT, km INTEGER);

INSERT INTO road ("from", "to", km) VALUES ('New York', 'Boston', 346);
INSERT INTO road ("from", "to", km) VALUES ('Boston', 'Portland, ME', 172);
INSERT INTO road ("from", "to", km) VALUES ('Portland, ME', 'Québec', 370);
INSERT INTO road ("from", "to", km) VALUES ('Québec', 'Boston', 630);
INSERT INTO road ("from", "to", km) VALUES ('Chicago', 'Detroit', 452);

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

SELECT * FROM reach;
SELECT * FROM hops;
SELECT * FROM isolated;
SELECT * FROM long_way;
