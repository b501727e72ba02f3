DROP VIEW IF EXISTS grow;
DROP VIEW IF EXISTS size;
DROP VIEW IF EXISTS above;
DROP VIEW IF EXISTS reach;

INSERT INTO edge (src, dst)
SELECT * FROM (VALUES
  ('a', 'b'),
  ('b', 'c'),
  ('c', 'a'),
  ('c', 'd')) AS facts
EXCEPT SELECT src, dst FROM edge;
INSERT INTO emp (name, boss)
SELECT * FROM (VALUES
  ('ann', 'bob'),
  ('bob', 'cid'),
  ('dan', 'cid')) AS facts
EXCEPT SELECT name, boss FROM emp;

CREATE VIEW reach (src, dst) AS
WITH RECURSIVE reach (src, dst) AS (
SELECT DISTINCT +t1.src, +t1.dst
FROM edge AS t1
UNION
SELECT +t1.src, +t2.dst
FROM reach AS t1, edge AS t2
WHERE t2.src = t1.dst
)
SELECT * FROM reach;

CREATE VIEW above (c1, c2) AS
WITH RECURSIVE above (c1, c2) AS (
SELECT DISTINCT +t1.name, +t1.boss
FROM emp AS t1
UNION
SELECT +t1.c1, +t2.boss
FROM above AS t1, emp AS t2
WHERE t2.name = t1.c2
UNION
SELECT +t2.c1, +t1.boss
FROM emp AS t1, above AS t2
WHERE t2.c2 = t1.name
  AND NOT (t2.c1 = t1.boss)
)
SELECT * FROM above;

CREATE VIEW size (c1) AS
SELECT DISTINCT +t1.a1
FROM (SELECT COUNT(d.v1) AS a1 FROM (SELECT DISTINCT s.name AS v1, s.boss AS v2 FROM emp AS s) AS d HAVING COUNT(*) > 0) AS t1;

CREATE VIEW grow (name, c2) AS
WITH RECURSIVE grow (name, c2) AS (
SELECT DISTINCT +t1.name, +t2.c1
FROM emp AS t1, size AS t2
UNION
SELECT +t2.name, +t1.c2
FROM grow AS t1, emp AS t2
WHERE t2.boss = t1.name
  AND (t2.name, t1.name) IN (SELECT n1.src, n1.dst FROM reach AS n1) IS NOT TRUE
)
SELECT * FROM grow;

-- reach
.print reach
SELECT * FROM reach;
-- above
.print above
SELECT * FROM above;
-- size
.print size
SELECT * FROM size;
-- grow
.print grow
SELECT * FROM grow;
