DROP VIEW IF EXISTS boss;
DROP VIEW IF EXISTS "Total";
DROP VIEW IF EXISTS bigdept;
DROP VIEW IF EXISTS stats;
DROP VIEW IF EXISTS total;

CREATE VIEW total (dept, c2) AS
SELECT DISTINCT t1.g1, t1.a1
FROM (SELECT d.v2 AS g1, SUM(d.v3) AS a1 FROM (SELECT DISTINCT s.name AS v1, s.dept AS v2, s.salary AS v3 FROM emp AS s) AS d GROUP BY d.v2) AS t1;

CREATE VIEW stats (dept, c2, c3) AS
SELECT DISTINCT t1.g1, t1.a1, t1.a2
FROM (SELECT d.v2 AS g1, AVG(d.v3) AS a1, COUNT(d.v1) AS a2 FROM (SELECT DISTINCT s.name AS v1, s.dept AS v2, s.salary AS v3 FROM emp AS s) AS d GROUP BY d.v2) AS t1;

CREATE VIEW bigdept (dept) AS
SELECT DISTINCT t1.dept
FROM stats AS t1
WHERE t1.c3 > 10;

CREATE VIEW "Total" (dept) AS
SELECT DISTINCT t1.dept
FROM emp AS t1;

CREATE VIEW boss (c1) AS
SELECT 'ann';

-- total
\qecho total
SELECT * FROM total;
-- stats
\qecho stats
SELECT * FROM stats;
-- bigdept
\qecho bigdept
SELECT * FROM bigdept;
-- Total
\qecho Total
SELECT * FROM "Total";
-- boss
\qecho boss
SELECT * FROM boss;
