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
SELECT DISTINCT t1.src, t1.dst
FROM edge AS t1
UNION
(SELECT * FROM (
SELECT DISTINCT t1.src, t2.dst
FROM (SELECT * FROM (SELECT DISTINCT t1.src, t1.dst FROM edge AS t1) AS w (src, dst)) AS t1, edge AS t2
WHERE t2.src = t1.dst
) AS w LIMIT 0)
UNION
SELECT t1.src, t2.dst
FROM reach AS t1, edge AS t2
WHERE t2.src = t1.dst
)
SELECT * FROM reach;

CREATE VIEW above (c1, c2) AS
WITH RECURSIVE above (c1, c2) AS (
SELECT DISTINCT t1.name, t1.boss
FROM emp AS t1
UNION
(SELECT * FROM (
SELECT DISTINCT t1.c1, t2.boss
FROM (SELECT * FROM (SELECT DISTINCT t1.name, t1.boss FROM emp AS t1) AS w (c1, c2)) AS t1, emp AS t2
WHERE t2.name = t1.c2
UNION
SELECT DISTINCT t2.c1, t1.boss
FROM emp AS t1, (SELECT * FROM (SELECT DISTINCT t1.name, t1.boss FROM emp AS t1) AS w (c1, c2)) AS t2
WHERE t2.c2 = t1.name
  AND NOT (t2.c1 = t1.boss)
) AS w LIMIT 0)
UNION
SELECT l.* FROM above AS prev, LATERAL (
SELECT DISTINCT t1.c1, t2.boss
FROM (SELECT prev.*) AS t1, emp AS t2
WHERE t2.name = t1.c2
UNION
SELECT DISTINCT t2.c1, t1.boss
FROM emp AS t1, (SELECT prev.*) AS t2
WHERE t2.c2 = t1.name
  AND NOT (t2.c1 = t1.boss)
) AS l
)
SELECT * FROM above;

CREATE VIEW size (c1) AS
SELECT DISTINCT t1.a1
FROM (SELECT COUNT(d.v1) AS a1 FROM (SELECT DISTINCT s.name AS v1, s.boss AS v2 FROM emp AS s) AS d HAVING COUNT(*) > 0) AS t1;

CREATE VIEW grow (name, c2) AS
WITH RECURSIVE grow (name, c2) AS (
SELECT DISTINCT t1.name, t2.c1
FROM emp AS t1, size AS t2
UNION
(SELECT * FROM (
SELECT DISTINCT t2.name, t1.c2
FROM (SELECT * FROM (SELECT DISTINCT t1.name, t2.c1 FROM emp AS t1, size AS t2) AS w (name, c2)) AS t1, emp AS t2
WHERE t2.boss = t1.name
  AND NOT EXISTS (SELECT 1 FROM reach AS n1 WHERE n1.src = t2.name AND n1.dst = t1.name)
) AS w LIMIT 0)
UNION
SELECT t2.name, t1.c2
FROM grow AS t1, emp AS t2
WHERE t2.boss = t1.name
  AND NOT EXISTS (SELECT 1 FROM reach AS n1 WHERE n1.src = t2.name AND n1.dst = t1.name)
)
SELECT * FROM grow;

-- reach
\qecho reach
SELECT * FROM reach;
-- above
\qecho above
SELECT * FROM above;
-- size
\qecho size
SELECT * FROM size;
-- grow
\qecho grow
SELECT * FROM grow;
