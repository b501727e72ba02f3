DROP VIEW IF EXISTS boss;
DROP VIEW IF EXISTS "Total_2";
DROP VIEW IF EXISTS bigdept;
DROP VIEW IF EXISTS stats;
DROP VIEW IF EXISTS total;

CREATE VIEW total (dept, c2) AS
SELECT DISTINCT +t1.g1, +t1.a1
FROM (SELECT d.v2 AS g1, CASE WHEN typeof(SUM(d.v3)) = 'real' THEN round(SUM(d.v3), 12) ELSE SUM(d.v3) END AS a1 FROM (SELECT DISTINCT s.name AS v1, s.dept AS v2, s.salary AS v3 FROM emp AS s) AS d GROUP BY d.v2) AS t1;

CREATE VIEW stats (dept, c2, c3) AS
SELECT DISTINCT +t1.g1, +t1.a1, +t1.a2
FROM (SELECT d.v2 AS g1, CASE WHEN typeof(AVG(d.v3)) = 'real' THEN round(AVG(d.v3), 12) ELSE AVG(d.v3) END AS a1, COUNT(d.v1) AS a2 FROM (SELECT DISTINCT s.name AS v1, s.dept AS v2, s.salary AS v3 FROM emp AS s) AS d GROUP BY d.v2) AS t1;

CREATE VIEW bigdept (dept) AS
SELECT DISTINCT +t1.dept
FROM stats AS t1
WHERE t1.c3 > 10;

CREATE VIEW "Total_2" (dept) AS
SELECT DISTINCT +t1.dept
FROM emp AS t1;

CREATE VIEW boss (c1) AS
SELECT 'ann';

-- total
.print total
SELECT * FROM total;
-- stats
.print stats
SELECT * FROM stats;
-- bigdept
.print bigdept
SELECT * FROM bigdept;
-- Total
.print Total
SELECT * FROM "Total_2";
-- boss
.print boss
SELECT * FROM boss;
